#include "net/streaming.h"

std::atomic<uint64_t> g_sphereStreamInterval{1000};
