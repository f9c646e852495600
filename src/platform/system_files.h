// SPDX-License-Identifier: GPL-3.0-or-later
// The two steps of writing a file that differ between systems, for the portable file code.
#pragma once

#include <cstdio>
#include <filesystem>

namespace ot::platform {

// fopen for "wb" with the system's kind of path; nullptr with errno set otherwise.
std::FILE* open_for_writing(const std::filesystem::path& path);

// The file's written bytes on the disk; false with errno set otherwise.
bool flush_to_disk(std::FILE* file);

}  // namespace ot::platform
