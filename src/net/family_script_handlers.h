#pragma once
// Family 136 from the clients: a call of a server script function that the script registered
// for clients. The call carries no caller: the function gets the message's arguments only.

#include <cstddef>
#include <cstdint>

#include "net/codec.h"

// More arguments than this and the call is dropped: the VM's stack does not check its pushes.
constexpr uint32_t MAX_CLIENT_CALL_ARGS = 64;

// The head of a call, up to its argument count; the arguments are read while they are pushed.
struct SClientCallHead {
    bool named = false;
    char script[128] = {};  // the path after "Scripts/"
    char function[128] = {};
    uint32_t argCount = 0;
};

// Reads what a call needs before the function is looked up. Stops (leaving the rest empty) at
// a 0 bit or an empty script name, as the handler does.
void ReadClientCallHead(CBitReader& r, SClientCallHead& out);

// Registers the family-136 rows with the dispatcher. Call once before the network starts.
void RegisterScriptMessageHandlers();
