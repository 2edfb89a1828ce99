#include "net/family_game_handlers.h"

size_t CountLineTokens(const std::string& text, char delimiter) {
    size_t count = 0;
    bool inToken = false;
    for (char c : text) {
        if (c == delimiter) {
            inToken = false;
        } else if (!inToken) {
            inToken = true;
            ++count;
        }
    }
    return count;
}

CommandLineSplit SplitCommandLine(const std::string& line) {
    const std::string copy = line.substr(0, COMMAND_LINE_MAX);
    CommandLineSplit split;

    const size_t begin = copy.find_first_not_of(' ');
    if (begin == std::string::npos) return split;  // empty or blanks only: no word at all
    size_t end = copy.find(' ', begin);
    if (end == std::string::npos) end = copy.size();
    split.command = copy.substr(begin, end - begin).substr(0, COMMAND_WORD_MAX);

    if (CountLineTokens(copy, ' ') > 1) {
        std::string rest = copy.substr(end + 1);
        const size_t lineFeed = rest.find('\n');
        if (lineFeed != std::string::npos) rest.resize(lineFeed);
        split.arguments = rest.substr(0, COMMAND_ARGUMENTS_MAX);
    }
    return split;
}

std::string BuildChatLine(const std::string& name, const std::string& text) {
    std::string line = name;
    line += ": ";
    line.append(text, 0, CHAT_TEXT_MAX);
    return line;
}
