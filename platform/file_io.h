// Whole-file reads and replacements for small documents such as settings
// files. Both return 0 on success and an errno value on failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// Reads the whole file into bytes. A file larger than maxBytes is refused with
// EFBIG before it is read. Only a regular file is read: a folder is refused
// with EISDIR, anything else (a FIFO, a device) with EOPNOTSUPP, without
// waiting for a FIFO's writer.
int ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes, size_t maxBytes);

// Replaces the file's contents with bytes, or creates it. The bytes go to a
// temporary file in the same folder, which is flushed to disk and then
// renamed over the target, so the target holds either its old or its new
// contents, never a part. A symbolic link is followed, not replaced; an
// existing file keeps its permissions, a new one gets 0666 less the umask.
int ReplaceFileContents(const std::string& path, std::span<const uint8_t> bytes);

// True when the file does not exist or this process may write it.
bool FileIsWritable(const std::string& path);
