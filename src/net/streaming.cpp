#include "net/streaming.h"

std::atomic<uint64_t> g_pickupStreamInterval{2500};
std::atomic<uint64_t> g_sphereStreamInterval{1000};
