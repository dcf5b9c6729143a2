// Files for the tests of the readers, made in the test's folder.
#pragma once

#include <ctime>
#include <fstream>
#include <string>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace tolvo {

// A file at rest: stamped an hour ago, so that no write can still be going on in it.
inline std::string temp_file(const std::string& name, const std::string& bytes) {
    const std::string path = testing::TempDir() + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    const timespec hour_ago[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
    ::utimensat(AT_FDCWD, path.c_str(), hour_ago, 0);
    return path;
}

}  // namespace tolvo
