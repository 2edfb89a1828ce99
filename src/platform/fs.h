#pragma once
#include <string>

namespace qf {

// Creates a directory and each missing parent. Components that exist or cannot be
// created for lack of access are passed over; true when the final directory exists.
bool MakeDirectories(const std::string& path);
bool FileExists(const std::string& path);
// Writes a whole file through a temporary file and a rename, so readers never see half of it.
bool WriteFileAtomic(const std::string& path, const std::string& content);
// Reads a whole file; false when it cannot be opened or read (a folder, for one).
bool ReadFileBytes(const std::string& path, std::string& out);

}  // namespace qf
