// Placeholder until the start-up sequence lands.
int ServerMain(int, char**) { return 0; }
