// Process entry point: passes the command line to ServerMain and returns its result.
int ServerMain(int argc, char** argv);

int main(int argc, char** argv) { return ServerMain(argc, argv); }
