#pragma once
// Client messages of family 127 that are not part of the handshake or the verification:
// world-state list requests, the script data request, the ping-list switch, chat and
// command lines.

#include <cstddef>
#include <cstdint>
#include <string>

#include "net/dispatch.h"

// Client sub-IDs of family 127 handled here besides those the builders share (5, 7, 31).
constexpr uint8_t GAME_COMMAND_LINE = 33;

// Longest chat text and command line a client may send (str(128) on the wire).
constexpr size_t CHAT_TEXT_MAX = 127;
constexpr size_t COMMAND_LINE_MAX = 127;
constexpr size_t COMMAND_WORD_MAX = 31;
constexpr size_t COMMAND_ARGUMENTS_MAX = 127;

struct CommandLineSplit {
    std::string command;    // first blank-separated word, at most 31 characters
    std::string arguments;  // the rest after the blank ending the word, up to a line feed
};

// Splits a client command line into its command word and its arguments. Only the first
// 127 characters count. With two or more blank-separated words the arguments are what
// follows the blank that ends the command word, so "kick  5" gives "kick" and " 5".
// With one word (or none) the arguments are empty.
CommandLineSplit SplitCommandLine(const std::string& line);

// "Name: text", the line printed and logged for a chat message (the text at most 127
// characters). The result is raw: callers sanitise it before printing or logging.
std::string BuildChatLine(const std::string& name, const std::string& text);

// Number of pieces separated by runs of the delimiter (leading and trailing ones add nothing).
size_t CountLineTokens(const std::string& text, char delimiter);

// Adds the rows of this file to family 127's handler table. Each row needs an accepted
// connect request; none needs the player to have joined. Thread: game loop (network start).
void RegisterGameMessageHandlers();

// Thread: game loop.  Lock: world lock held by the dispatcher's caller.
void HandleScriptDataRequest(CPlayerPool& player, CBitReader& in);
void HandlePingListRequest(CPlayerPool& player, CBitReader& in);
void HandleChat(CPlayerPool& player, CBitReader& in);
void HandleCommand(CPlayerPool& player, CBitReader& in);

// What the chat and command handlers do once the text is read (also the seam for tests).
void ProcessChatLine(CPlayerPool& player, const std::string& text);
void ProcessCommandLine(CPlayerPool& player, const std::string& line);
