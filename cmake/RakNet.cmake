# Builds RakNet 4.081 from the npm package raknet-native@1.2.3 (fetched by
# scripts/install-deps.sh into .deps/) as a static library, with our fixes
# applied to the unpacked copy. Nothing of it is kept in the repository.

set(QF_RAKNET_TGZ "${PROJECT_SOURCE_DIR}/.deps/raknet-native-1.2.3.tgz" CACHE FILEPATH "raknet-native package tarball")
set(QF_RAKNET_SHA256 "c94d59e3620a3cd9e182941c9e04000d2a5d18f5cd3495158424eafab87c5ca5")

if(NOT EXISTS "${QF_RAKNET_TGZ}")
  message(FATAL_ERROR "RakNet source not found at ${QF_RAKNET_TGZ}: run scripts/install-deps.sh first")
endif()
file(SHA256 "${QF_RAKNET_TGZ}" _qf_rk_sha)
if(NOT _qf_rk_sha STREQUAL QF_RAKNET_SHA256)
  message(FATAL_ERROR "RakNet tarball checksum mismatch: ${_qf_rk_sha}")
endif()

set(_qf_rk_root "${CMAKE_BINARY_DIR}/_deps/raknet")
set(_qf_rk_src "${_qf_rk_root}/package/raknet/Source")
set(_qf_rk_stamp "${_qf_rk_root}/patched-v9.stamp")
if(NOT EXISTS "${_qf_rk_stamp}")
  file(REMOVE_RECURSE "${_qf_rk_root}")
  file(MAKE_DIRECTORY "${_qf_rk_root}")
  execute_process(COMMAND ${CMAKE_COMMAND} -E tar xzf "${QF_RAKNET_TGZ}"
                  WORKING_DIRECTORY "${_qf_rk_root}" RESULT_VARIABLE _qf_rk_rc)
  if(NOT _qf_rk_rc EQUAL 0)
    message(FATAL_ERROR "could not unpack ${QF_RAKNET_TGZ}")
  endif()

  # Replaces one exact piece of a source file; fails loudly when the piece is gone,
  # so a different RakNet drop cannot be built half-patched.
  function(_qf_rk_patch file old new)
    file(READ "${_qf_rk_src}/${file}" _text)
    string(FIND "${_text}" "${old}" _at)
    if(_at EQUAL -1)
      message(FATAL_ERROR "RakNet patch does not apply to ${file}: ${old}")
    endif()
    string(REPLACE "${old}" "${new}" _text "${_text}")
    file(WRITE "${_qf_rk_src}/${file}" "${_text}")
  endfunction()

  # C++17 has no 'register' storage class.
  _qf_rk_patch(Rand.cpp "#ifdef __APPLE__\n#define register\n#endif" "#define register")

  # The library's threads are detached and end by plain flags, which order nothing: the update
  # thread could still be freeing a lost connection (its own close path resets the connection's
  # reliability layer) when Shutdown reset the same layer, and Shutdown zeroed the active list
  # while that thread still walked and shrank it (a close in that window wrapped the size
  # below zero). Each thread now reports its end under a lock that Shutdown takes to see it, so
  # what the thread did comes before what Shutdown frees; the active list is emptied only once
  # the update thread is gone.
  _qf_rk_patch(RakPeer.cpp
    "using namespace RakNet;\n"
    "using namespace RakNet;\n\n#include <mutex>\n// Guards the update thread's running flag at its end (see Shutdown).\nstatic std::mutex qfUpdateThreadEndMutex;\n")
  _qf_rk_patch(RakPeer.cpp
    "\trakPeer->isMainLoopThreadActive = false;\n"
    "\t{\n\t\tstd::lock_guard<std::mutex> qfLock(qfUpdateThreadEndMutex);\n\t\trakPeer->isMainLoopThreadActive = false;\n\t}\n")
  _qf_rk_patch(RakPeer.cpp
    "\tactiveSystemListSize=0;\n\n\tquitAndDataEvents.SetEvent();\n"
    "\tquitAndDataEvents.SetEvent();\n")
  _qf_rk_patch(RakPeer.cpp
    "\twhile ( isMainLoopThreadActive )\n\t{\n\t\tendThreads = true;\n\t\tRakSleep(15);\n\t}\n"
    "\tfor (;;)\n\t{\n\t\t{\n\t\t\tstd::lock_guard<std::mutex> qfLock(qfUpdateThreadEndMutex);\n\t\t\tif ( isMainLoopThreadActive == false )\n\t\t\t\tbreak;\n\t\t}\n\t\tendThreads = true;\n\t\tRakSleep(15);\n\t}\n\tactiveSystemListSize=0;\n")
  # The receive thread counted itself only once it ran, so a Shutdown right after Startup could
  # free the socket before the thread began to use it; and the wait for it gave up after a
  # second and freed the socket under a thread still inside recvfrom. The count now rises
  # before the thread starts, falls under a lock, and the wait lasts until the thread is gone
  # (after a second the socket is shut down, which wakes a blocked recvfrom on Linux). The file
  # has CRLF line ends, which file(READ) turns into LF.
  _qf_rk_patch(RakNetSocket2.cpp
    "using namespace RakNet;\n"
    "using namespace RakNet;\n\n#include <mutex>\n#include <sys/socket.h>\n// Guards the receive threads' running count at their end (see BlockOnStopRecvPollingThread).\nstatic std::mutex qfRecvThreadEndMutex;\n")
  _qf_rk_patch(RakNetSocket2.cpp
    "unsigned RNS2_Berkley::RecvFromLoopInt(void)\n{\n\tisRecvFromLoopThreadActive.Increment();\n"
    "unsigned RNS2_Berkley::RecvFromLoopInt(void)\n{\n")
  _qf_rk_patch(RakNetSocket2.cpp
    "\tisRecvFromLoopThreadActive.Decrement();\n"
    "\t{\n\t\tstd::lock_guard<std::mutex> qfLock(qfRecvThreadEndMutex);\n\t\tisRecvFromLoopThreadActive.Decrement();\n\t}\n")
  _qf_rk_patch(RakNetSocket2.cpp
    "\tint errorCode = RakNet::RakThread::Create(RecvFromLoop, this, threadPriority);\n"
    "\tisRecvFromLoopThreadActive.Increment();\n\tint errorCode = RakNet::RakThread::Create(RecvFromLoop, this, threadPriority);\n\tif (errorCode != 0)\n\t\tisRecvFromLoopThreadActive.Decrement();\n")
  _qf_rk_patch(RakNetSocket2.cpp
    "\tRakNet::TimeMS timeout = RakNet::GetTimeMS()+1000;\n\twhile ( isRecvFromLoopThreadActive.GetValue()>0 && RakNet::GetTimeMS()<timeout )\n\t{\n"
    "\tRakNet::TimeMS timeout = RakNet::GetTimeMS()+1000;\n\tbool qfShut = false;\n\tfor (;;)\n\t{\n\t\t{\n\t\t\tstd::lock_guard<std::mutex> qfLock(qfRecvThreadEndMutex);\n\t\t\tif (isRecvFromLoopThreadActive.GetValue()==0)\n\t\t\t\tbreak;\n\t\t}\n\t\tif (!qfShut && RakNet::GetTimeMS()>=timeout)\n\t\t{\n\t\t\tshutdown(rns2Socket, SHUT_RDWR);\n\t\t\tqfShut = true;\n\t\t}\n")

  # Stop() closed the socket of every slot, unused ones hold 0 (standard input).
  _qf_rk_patch(TCPInterface.cpp
    "\tfor (i=0; i < (unsigned int) remoteClientsLength; i++)\n\t{\n\t\tclosesocket__(remoteClients[i].socket);"
    "\tfor (i=0; i < (unsigned int) remoteClientsLength; i++)\n\t{\n\t\tif (remoteClients[i].socket!=0)\n\t\t\tclosesocket__(remoteClients[i].socket);\n\t\tremoteClients[i].socket=0;")
  # Connect(): with every slot taken the search ends at the table length, not -1.
  _qf_rk_patch(TCPInterface.cpp
    "\tif (newRemoteClientIndex==-1)\n\t\treturn UNASSIGNED_SYSTEM_ADDRESS;"
    "\tif (newRemoteClientIndex==-1 || newRemoteClientIndex>=(int) remoteClientsLength)\n\t\treturn UNASSIGNED_SYSTEM_ADDRESS;")
  # Connect(): the failed-thread path read the record after deleting it.
  _qf_rk_patch(TCPInterface.cpp
    "\t\t\tRakNet::OP_DELETE(s, _FILE_AND_LINE_);\n\t\t\tfailedConnectionAttempts.Push(s->systemAddress, _FILE_AND_LINE_ );"
    "\t\t\tfailedConnectionAttemptMutex.Lock();\n\t\t\tfailedConnectionAttempts.Push(s->systemAddress, _FILE_AND_LINE_ );\n\t\t\tfailedConnectionAttemptMutex.Unlock();\n\t\t\tremoteClients[newRemoteClientIndex].isActiveMutex.Lock();\n\t\t\tremoteClients[newRemoteClientIndex].SetActive(false);\n\t\t\tremoteClients[newRemoteClientIndex].isActiveMutex.Unlock();\n\t\t\tRakNet::OP_DELETE(s, _FILE_AND_LINE_);")
  # ConnectionAttemptLoop: the bind address was read from the deleted record.
  _qf_rk_patch(TCPInterface.cpp
    "\tunsigned short socketFamily = s->socketFamily;\n\tRakNet::OP_DELETE(s, _FILE_AND_LINE_);"
    "\tunsigned short socketFamily = s->socketFamily;\n\tchar bindAddressCopy[64];\n\tstrncpy(bindAddressCopy, s->bindAddress, sizeof(bindAddressCopy)-1);\n\tbindAddressCopy[sizeof(bindAddressCopy)-1]=0;\n\tRakNet::OP_DELETE(s, _FILE_AND_LINE_);")
  _qf_rk_patch(TCPInterface.cpp
    "tcpInterface->SocketConnect(str1, systemAddress.GetPort(), socketFamily, s->bindAddress);"
    "tcpInterface->SocketConnect(str1, systemAddress.GetPort(), socketFamily, bindAddressCopy);")
  # Start() answered true when the listen socket could not be made or bound and kept the unbound
  # descriptor, which selects as readable: every failed accept then filled a client slot. A failed
  # listen now closes the descriptor and Start answers false with nothing started.
  _qf_rk_patch(TCPInterface.cpp
    "\tlistenSocket = socket__(AF_INET, SOCK_STREAM, 0);\n\tif ((int)listenSocket ==-1)\n\t\treturn false;\n"
    "\tlistenSocket = socket__(AF_INET, SOCK_STREAM, 0);\n\tif ((int)listenSocket ==-1)\n\t{\n\t\tlistenSocket=0;\n\t\treturn false;\n\t}\n")
  _qf_rk_patch(TCPInterface.cpp
    "\tif (bind__(listenSocket,(struct sockaddr *) &serverAddress,sizeof(serverAddress)) < 0)\n\t\treturn false;\n\n\tlisten__(listenSocket, maxIncomingConnections);\n#else"
    "\tif (bind__(listenSocket,(struct sockaddr *) &serverAddress,sizeof(serverAddress)) < 0 ||\n\t\tlisten__(listenSocket, maxIncomingConnections) < 0)\n\t{\n\t\tclosesocket__(listenSocket);\n\t\tlistenSocket=0;\n\t\treturn false;\n\t}\n#else")
  _qf_rk_patch(TCPInterface.cpp
    "#else\n\t\tCreateListenSocket(port, maxIncomingConnections, socketFamily, bindAddress);\n#endif\n\t}\n"
    "#else\n\t\tif (!CreateListenSocket(port, maxIncomingConnections, socketFamily, bindAddress))\n\t\t{\n\t\t\tRakNet::OP_DELETE_ARRAY(remoteClients, _FILE_AND_LINE_);\n\t\t\tremoteClients=0;\n\t\t\tremoteClientsLength=0;\n\t\t\tisStarted.Decrement();\n\t\t\treturn false;\n\t\t}\n#endif\n\t}\n")
  # A failed accept (-1) was taken for a connection; an accepted connection with every slot taken
  # was kept open and leaked (the table-full test looked for -1, the loop ends at the length).
  _qf_rk_patch(TCPInterface.cpp
    "\t\t\t\tif (newSock != 0)\n\t\t\t\t{\n\t\t\t\t\tint newRemoteClientIndex=-1;"
    "\t\t\t\tif (newSock != 0 && (int)newSock != -1)\n\t\t\t\t{\n\t\t\t\t\tint newRemoteClientIndex=-1;")
  _qf_rk_patch(TCPInterface.cpp
    "\t\t\t\t\tif (newRemoteClientIndex==-1)\n\t\t\t\t\t{\n\t\t\t\t\t\tclosesocket__(sts->listenSocket);\n\t\t\t\t\t}"
    "\t\t\t\t\tif (newRemoteClientIndex>=(int) sts->remoteClientsLength)\n\t\t\t\t\t{\n\t\t\t\t\t\tclosesocket__(newSock);\n\t\t\t\t\t}")
  # HasNewIncomingConnection / HasLostConnection returned the record they had just handed back.
  _qf_rk_patch(TCPInterface.cpp "\t\treturn *out;\n" "\t\treturn out2;\n")
  # A blocking connect's descriptor stayed in the abort list after it had connected, so Stop
  # closed it twice (once as a client); and Stop closed the descriptor of a connect still
  # running on another thread. Connected descriptors now leave the list, and an abort only shuts
  # the pending ones down: the connect returns and the library closes its own descriptor.
  # QfAbortBlockingConnects does the same without stopping (a connect that takes too long).
  _qf_rk_patch(TCPInterface.cpp
    "\tif (connectResult==-1)\n\t{\n\t\tunsigned sockfdIndex;\n\t\tblockingSocketListMutex.Lock();\n\t\tsockfdIndex=blockingSocketList.GetIndexOf(sockfd);\n\t\tif (sockfdIndex!=(unsigned)-1)\n\t\t\tblockingSocketList.RemoveAtIndexFast(sockfdIndex);\n\t\tblockingSocketListMutex.Unlock();\n\n\t\tclosesocket__(sockfd);"
    "\t{\n\t\tunsigned sockfdIndex;\n\t\tblockingSocketListMutex.Lock();\n\t\tsockfdIndex=blockingSocketList.GetIndexOf(sockfd);\n\t\tif (sockfdIndex!=(unsigned)-1)\n\t\t\tblockingSocketList.RemoveAtIndexFast(sockfdIndex);\n\t\tblockingSocketListMutex.Unlock();\n\t}\n\tif (connectResult==-1)\n\t{\n\t\tclosesocket__(sockfd);")
  _qf_rk_patch(TCPInterface.cpp
    "\t\tclosesocket__(blockingSocketList[i]);"
    "\t\tshutdown__(blockingSocketList[i], SHUT_RDWR);")
  _qf_rk_patch(TCPInterface.h
    "\tvoid CloseConnection( SystemAddress systemAddress );\n"
    "\tvoid CloseConnection( SystemAddress systemAddress );\n\n\t/// Makes every blocking connect still running fail at once.\n\tvoid QfAbortBlockingConnects( void );\n")
  _qf_rk_patch(TCPInterface.cpp
    "void TCPInterface::DeallocatePacket( Packet *packet )\n"
    "void TCPInterface::QfAbortBlockingConnects( void )\n{\n\tblockingSocketListMutex.Lock();\n\tfor (unsigned int i=0; i < blockingSocketList.Size(); i++)\n\t\tshutdown__(blockingSocketList[i], SHUT_RDWR);\n\tblockingSocketListMutex.Unlock();\n}\nvoid TCPInterface::DeallocatePacket( Packet *packet )\n")
  # Client descriptors were closed by whichever thread ended a connection (CloseConnection on
  # the caller's, a failed connect on the connecting one, Stop while the update thread was still
  # in select) while the update thread could still be inside recv/send/select on its copy of the
  # number; the next socket() anywhere in the process took the same number, so the update thread
  # read from or wrote to someone else's descriptor. Descriptors of a started interface are now
  # closed only by its update thread, at the top of its loop where it holds no copy (or by Stop
  # once that thread is gone); ending a connection queues its descriptor. The update thread reads
  # a client's state under the client's lock and does its I/O on the copy it took; a blocking
  # connect publishes its descriptor under that lock. The update thread's end is reported under
  # a lock that Stop takes to see it, so what the thread did comes before what Stop frees.
  _qf_rk_patch(TCPInterface.h
    "\tvoid QfAbortBlockingConnects( void );\n"
    "\tvoid QfAbortBlockingConnects( void );\n\n\t/// Queues the descriptor of an ended client; the update thread (or Stop) closes it.\n\tvoid QfDeferClose( __TCPSOCKET__ s );\n\t/// Closes every queued descriptor: the update thread, or Stop once that thread is gone.\n\tvoid QfCloseDeferred( void );\n")
  _qf_rk_patch(TCPInterface.h
    "\tDataStructures::List<__TCPSOCKET__> blockingSocketList;\n"
    "\tDataStructures::List<__TCPSOCKET__> blockingSocketList;\n\tDataStructures::List<__TCPSOCKET__> qfDeferredCloses;\n\tSimpleMutex qfDeferredClosesMutex;\n")
  _qf_rk_patch(TCPInterface.h
    "\t\tisActive=false;\n#if !defined(WINDOWS_STORE_RT)\n\t\tsocket=0;\n#endif\n\t}\n"
    "\t\tisActive=false;\n\t\tqfOwner=0;\n#if !defined(WINDOWS_STORE_RT)\n\t\tsocket=0;\n#endif\n\t}\n\tTCPInterface *qfOwner;\n")
  _qf_rk_patch(TCPInterface.cpp
    "#include \"SocketLayer.h\"\n"
    "#include \"SocketLayer.h\"\n#include <mutex>\n// Guards the update threads' running count at their end (see Stop).\nstatic std::mutex qfTcpThreadEndMutex;\n")
  _qf_rk_patch(TCPInterface.cpp
    "\tremoteClients=RakNet::OP_NEW_ARRAY<RemoteClient>(maxConnections,_FILE_AND_LINE_);\n"
    "\tremoteClients=RakNet::OP_NEW_ARRAY<RemoteClient>(maxConnections,_FILE_AND_LINE_);\n\tfor (unsigned short qfI=0; qfI < maxConnections; qfI++)\n\t\tremoteClients[qfI].qfOwner=this;\n")
  # Stop: the listen socket is only shut down while the update thread may be in select on it.
  _qf_rk_patch(TCPInterface.cpp
    "\t\tshutdown__(listenSocket, SHUT_RDWR);\n#endif\n\t\tclosesocket__(listenSocket);\n\t}\n"
    "\t\tshutdown__(listenSocket, SHUT_RDWR);\n#endif\n\t}\n")
  _qf_rk_patch(TCPInterface.cpp
    "\twhile ( threadRunning.GetValue()>0 )\n\t\tRakSleep(15);\n\n\tRakSleep(100);\n\n\t#if !defined(WINDOWS_STORE_RT)\n\t\tlistenSocket=0;\n"
    "\tfor (;;)\n\t{\n\t\t{\n\t\t\tstd::lock_guard<std::mutex> qfLock(qfTcpThreadEndMutex);\n\t\t\tif (threadRunning.GetValue()==0)\n\t\t\t\tbreak;\n\t\t}\n\t\tRakSleep(15);\n\t}\n\n\tRakSleep(100);\n\n\t#if !defined(WINDOWS_STORE_RT)\n\t\tif (listenSocket!=0)\n\t\t\tclosesocket__(listenSocket);\n\t\tlistenSocket=0;\n")
  _qf_rk_patch(TCPInterface.cpp
    "\t// Stuff from here on to the end of the function is not threadsafe\n"
    "\tQfCloseDeferred();\n\t// Stuff from here on to the end of the function is not threadsafe\n")
  _qf_rk_patch(TCPInterface.cpp
    "\tsts->threadRunning.Decrement();\n"
    "\t{\n\t\tstd::lock_guard<std::mutex> qfLock(qfTcpThreadEndMutex);\n\t\tsts->threadRunning.Decrement();\n\t}\n")
  # The update loop: queued descriptors closed first; a shut-down listen socket stays readable,
  # so the inner loop also ends when the interface stops.
  _qf_rk_patch(TCPInterface.cpp
    "\t\twhile (1)\n\t\t{\n\t\t\t// Reset readFD, writeFD, and exceptionFD since select seems to clear it\n"
    "\t\twhile (1)\n\t\t{\n\t\t\tsts->QfCloseDeferred();\n\t\t\tif (sts->isStarted.GetValue()==0)\n\t\t\t\tbreak;\n\t\t\t// Reset readFD, writeFD, and exceptionFD since select seems to clear it\n")
  _qf_rk_patch(TCPInterface.cpp
    "\t\t\t\t\tif (sts->remoteClients[i].isActive==false)\n\t\t\t\t\t{\n\t\t\t\t\t\ti++;\n\t\t\t\t\t\tcontinue;\n\t\t\t\t\t}\n"
    "\t\t\t\t\tsts->remoteClients[i].isActiveMutex.Lock();\n\t\t\t\t\tbool qfActive = sts->remoteClients[i].isActive;\n\t\t\t\t\t__TCPSOCKET__ socketCopy = sts->remoteClients[i].socket;\n\t\t\t\t\tsts->remoteClients[i].isActiveMutex.Unlock();\n\t\t\t\t\tif (qfActive==false)\n\t\t\t\t\t{\n\t\t\t\t\t\ti++;\n\t\t\t\t\t\tcontinue;\n\t\t\t\t\t}\n")
  _qf_rk_patch(TCPInterface.cpp
    "\t\t\t\t\t__TCPSOCKET__ socketCopy = sts->remoteClients[i].socket;\n\t\t\t\t\tif (socketCopy == 0)\n"
    "\t\t\t\t\tif (socketCopy == 0)\n")
  _qf_rk_patch(TCPInterface.cpp
    "len = sts->remoteClients[i].Recv(data,BUFF_SIZE);"
    "len = recv__(socketCopy, data, BUFF_SIZE, 0);")
  _qf_rk_patch(TCPInterface.cpp
    "bytesSent=rc->Send(data,bytesAvailable);"
    "bytesSent=send__(socketCopy, data, bytesAvailable, 0);")
  _qf_rk_patch(TCPInterface.cpp
    "bytesSent=rc->Send(contiguousBytesPointer,contiguousLength);"
    "bytesSent=send__(socketCopy, contiguousBytesPointer, contiguousLength, 0);")
  _qf_rk_patch(TCPInterface.cpp
    "\t\tif (isActive==false && socket!=0)\n\t\t{\n\t\t\tclosesocket__(socket);\n\t\t\tsocket=0;\n\t\t}\n"
    "\t\tif (isActive==false && socket!=0)\n\t\t{\n\t\t\tif (qfOwner)\n\t\t\t\tqfOwner->QfDeferClose(socket);\n\t\t\telse\n\t\t\t\tclosesocket__(socket);\n\t\t\tsocket=0;\n\t\t}\n")
  _qf_rk_patch(TCPInterface.cpp
    "void TCPInterface::DeallocatePacket( Packet *packet )\n"
    "void TCPInterface::QfDeferClose( __TCPSOCKET__ s )\n{\n\tqfDeferredClosesMutex.Lock();\n\tqfDeferredCloses.Insert(s, _FILE_AND_LINE_);\n\tqfDeferredClosesMutex.Unlock();\n}\nvoid TCPInterface::QfCloseDeferred( void )\n{\n\tqfDeferredClosesMutex.Lock();\n\tfor (unsigned int i=0; i < qfDeferredCloses.Size(); i++)\n\t\tclosesocket__(qfDeferredCloses[i]);\n\tqfDeferredCloses.Clear(false, _FILE_AND_LINE_);\n\tqfDeferredClosesMutex.Unlock();\n}\nvoid TCPInterface::DeallocatePacket( Packet *packet )\n")
  # A blocking connect publishes its descriptor under the client's lock; a client ended while it
  # connected (CloseConnection of the slot's old address) gets no descriptor and fails.
  _qf_rk_patch(TCPInterface.cpp
    "\t\tremoteClients[newRemoteClientIndex].socket=sockfd;\n\t\tremoteClients[newRemoteClientIndex].systemAddress=systemAddress;\n"
    "\t\tremoteClients[newRemoteClientIndex].isActiveMutex.Lock();\n\t\tif (remoteClients[newRemoteClientIndex].isActive==false)\n\t\t{\n\t\t\tremoteClients[newRemoteClientIndex].isActiveMutex.Unlock();\n\t\t\tclosesocket__(sockfd);\n\t\t\tfailedConnectionAttemptMutex.Lock();\n\t\t\tfailedConnectionAttempts.Push(systemAddress, _FILE_AND_LINE_ );\n\t\t\tfailedConnectionAttemptMutex.Unlock();\n\t\t\treturn UNASSIGNED_SYSTEM_ADDRESS;\n\t\t}\n\t\tremoteClients[newRemoteClientIndex].socket=sockfd;\n\t\tremoteClients[newRemoteClientIndex].systemAddress=systemAddress;\n\t\tremoteClients[newRemoteClientIndex].isActiveMutex.Unlock();\n")
  _qf_rk_patch(TCPInterface.cpp
    "\ttcpInterface->remoteClients[newRemoteClientIndex].socket=sockfd;\n\ttcpInterface->remoteClients[newRemoteClientIndex].systemAddress=systemAddress;\n"
    "\ttcpInterface->remoteClients[newRemoteClientIndex].isActiveMutex.Lock();\n\tif (tcpInterface->remoteClients[newRemoteClientIndex].isActive==false)\n\t{\n\t\ttcpInterface->remoteClients[newRemoteClientIndex].isActiveMutex.Unlock();\n\t\tclosesocket__(sockfd);\n\t\ttcpInterface->failedConnectionAttemptMutex.Lock();\n\t\ttcpInterface->failedConnectionAttempts.Push(systemAddress, _FILE_AND_LINE_ );\n\t\ttcpInterface->failedConnectionAttemptMutex.Unlock();\n\t\treturn 0;\n\t}\n\ttcpInterface->remoteClients[newRemoteClientIndex].socket=sockfd;\n\ttcpInterface->remoteClients[newRemoteClientIndex].systemAddress=systemAddress;\n\ttcpInterface->remoteClients[newRemoteClientIndex].isActiveMutex.Unlock();\n")
  # CloseConnection compared the slot's address without its lock, and its search by address
  # ended the slot named by the address's index instead of the one found (out of range for an
  # address without an index).
  _qf_rk_patch(TCPInterface.cpp
    "\tif (systemAddress.systemIndex<remoteClientsLength && remoteClients[systemAddress.systemIndex].systemAddress==systemAddress)\n\t{\n\t\tremoteClients[systemAddress.systemIndex].isActiveMutex.Lock();\n\t\tremoteClients[systemAddress.systemIndex].SetActive(false);\n\t\tremoteClients[systemAddress.systemIndex].isActiveMutex.Unlock();\n\t}\n\telse\n\t{\n"
    "\tbool qfClosed=false;\n\tif (systemAddress.systemIndex<remoteClientsLength)\n\t{\n\t\tremoteClients[systemAddress.systemIndex].isActiveMutex.Lock();\n\t\tif (remoteClients[systemAddress.systemIndex].systemAddress==systemAddress)\n\t\t{\n\t\t\tremoteClients[systemAddress.systemIndex].SetActive(false);\n\t\t\tqfClosed=true;\n\t\t}\n\t\tremoteClients[systemAddress.systemIndex].isActiveMutex.Unlock();\n\t}\n\tif (!qfClosed)\n\t{\n")
  _qf_rk_patch(TCPInterface.cpp
    "\t\t\t\tremoteClients[systemAddress.systemIndex].SetActive(false);\n\t\t\t\tremoteClients[i].isActiveMutex.Unlock();\n"
    "\t\t\t\tremoteClients[i].SetActive(false);\n\t\t\t\tremoteClients[i].isActiveMutex.Unlock();\n")
  # Stop freed the records of packets nobody had taken but not their data.
  _qf_rk_patch(TCPInterface.cpp
    "\tincomingMessages.Clear(_FILE_AND_LINE_);\n\tnewIncomingConnections.Clear(_FILE_AND_LINE_);\n"
    "\tfor (Packet *qfPacket=incomingMessages.Pop(); qfPacket!=0; qfPacket=incomingMessages.Pop())\n\t\tDeallocatePacket(qfPacket);\n\tincomingMessages.Clear(_FILE_AND_LINE_);\n\tnewIncomingConnections.Clear(_FILE_AND_LINE_);\n")
  # 4.081 checks the address ban list on every datagram, so banning an address also cut off the
  # players already connected from it; as in 3.x, a ban refuses only new connections.
  _qf_rk_patch(RakPeer.cpp
    "\tsystemAddress.ToString(false, str1);\n\tif (rakPeer->IsBanned( str1 ))"
    "\tsystemAddress.ToString(false, str1);\n\tif (rakPeer->IsBanned( str1 ) && rakPeer->GetRemoteSystemFromSystemAddress( systemAddress, true, true )==0)")
  # The address ban list was one flat list: each add scanned it for a duplicate (a long list took
  # quadratic time to load) and every unconnected datagram scanned it again. Exact addresses now
  # live in a hash map (linear load, constant-time check); entries with a '*' stay in the list.
  _qf_rk_patch(RakPeer.h
    "#include <string> // Andromeda\n"
    "#include <string> // Andromeda\n#include <unordered_map>\n")
  _qf_rk_patch(RakPeer.h
    "\tDataStructures::List<BanStruct*> banList;\n"
    "\tDataStructures::List<BanStruct*> banList;\n\t// Bans without a wildcard: address text -> expiry time (0: never). Guarded by banListMutex.\n\tstd::unordered_map<std::string, RakNet::TimeMS> exactBanList;\n")
  _qf_rk_patch(RakPeer.cpp
    "\t// If this guy is already in the ban list, do nothing\n\tindex = 0;\n"
    "\tif ( strchr( IP, '*' ) == 0 )\n\t{\n\t\tbanListMutex.Lock();\n\t\texactBanList[ std::string( IP ) ] = milliseconds==0 ? 0 : time+milliseconds;\n\t\tbanListMutex.Unlock();\n\t\treturn;\n\t}\n\t// If this guy is already in the ban list, do nothing\n\tindex = 0;\n")
  _qf_rk_patch(RakPeer.cpp
    "\tindex = 0;\n\ttemp=0;\n\n\tbanListMutex.Lock();\n"
    "\tindex = 0;\n\ttemp=0;\n\n\tbanListMutex.Lock();\n\tif ( exactBanList.erase( std::string( IP ) ) != 0 )\n\t{\n\t\tbanListMutex.Unlock();\n\t\treturn;\n\t}\n")
  _qf_rk_patch(RakPeer.cpp
    "\tbanList.Clear(false, _FILE_AND_LINE_);\n"
    "\tbanList.Clear(false, _FILE_AND_LINE_);\n\texactBanList.clear();\n")
  # The empty-list shortcut read the list without its lock; the lock is cheap next to the rest
  # of a datagram's handling.
  _qf_rk_patch(RakPeer.cpp
    "\tif ( banList.Size() == 0 )\n\t\treturn false; // Skip the mutex if possible\n\n\ttime = RakNet::GetTimeMS();\n\n\tbanListMutex.Lock();\n"
    "\ttime = RakNet::GetTimeMS();\n\n\tbanListMutex.Lock();\n\n\tstd::unordered_map<std::string, RakNet::TimeMS>::iterator exact = exactBanList.find( std::string( IP ) );\n\tif ( exact != exactBanList.end() )\n\t{\n\t\tif ( exact->second==0 || exact->second>=time )\n\t\t{\n\t\t\tbanListMutex.Unlock();\n\t\t\treturn true;\n\t\t}\n\t\texactBanList.erase( exact );\n\t}\n")
  file(WRITE "${_qf_rk_stamp}" "ok\n")
endif()

file(GLOB _qf_rk_sources "${_qf_rk_src}/*.cpp")
add_library(raknet STATIC ${_qf_rk_sources})
set_target_properties(raknet PROPERTIES CXX_STANDARD 17 CXX_STANDARD_REQUIRED ON POSITION_INDEPENDENT_CODE ON)
# The wire is little-endian: without this define 4.081 writes multi-byte values big-endian.
target_compile_definitions(raknet PUBLIC __BITSTREAM_NATIVE_END)
target_include_directories(raknet SYSTEM PUBLIC "${_qf_rk_src}")
target_compile_options(raknet PRIVATE -w)
find_package(Threads REQUIRED)
target_link_libraries(raknet PUBLIC Threads::Threads)

# The library's own threads share plain flags and its UB is not ours to report: ThreadSanitizer
# and UBSan stay on for the server's code (which still sees the library's locks through the
# interceptors), AddressSanitizer stays on everywhere.
if(QF_SANITIZE MATCHES "thread")
  target_compile_options(raknet PRIVATE -fno-sanitize=thread)
endif()
if(QF_SANITIZE MATCHES "undefined" OR QF_FUZZ)
  target_compile_options(raknet PRIVATE -fno-sanitize=undefined)
endif()
