/*
 * Creates folders and reads or replaces whole files, reporting failure through the returned bool.
 */
#include "platform/fs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace qf {

bool MakeDirectories(const std::string& path) {
    // Starting at 1 skips a leading slash; "a/b" makes "a" and then "a/b".
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/') {
            std::string part = path.substr(0, i);
            // The result of mkdir is ignored, since an existing parent fails too; the stat below
            // decides.
            if (!part.empty() && part != "." && part != "..") mkdir(part.c_str(), 0755);
        }
    }
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool FileExists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

bool WriteFileAtomic(const std::string& path, const std::string& content) {
    std::string tmp = path + ".tmp";
    FILE* f = fopen(tmp.c_str(), "wb");
    if (!f) return false;
    bool ok = fwrite(content.data(), 1, content.size(), f) == content.size();
    ok = (fflush(f) == 0) && ok;
    // The data must reach the disk before the rename, or a crash could leave the new name on
    // incomplete content.
    ok = (fsync(fileno(f)) == 0) && ok;
    ok = (fclose(f) == 0) && ok;
    if (!ok || rename(tmp.c_str(), path.c_str()) != 0) {
        remove(tmp.c_str());
        return false;
    }
    return true;
}

bool ReadFileBytes(const std::string& path, std::string& out) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    out.clear();
    char buffer[8192];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof(buffer), file)) > 0) out.append(buffer, got);
    // fread gives 0 at the end and on an error alike; after an error, out keeps the part already
    // read.
    const bool ok = !std::ferror(file);
    std::fclose(file);
    return ok;
}

}  // namespace qf
