#pragma once
// Message, MessagePlayer, MessageAllExcept, PagerMessage, SmallMessage, BigMessage,
// ClearMessages and SendPlayerMessage.

#include "api/native_registry.h"

extern const ScriptNativeGroup g_messageNatives;
