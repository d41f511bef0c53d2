// Whole text files: read at once, and replaced safely (patch files, the default patch file).
//
//   std::string text = read_text_file("bank.json");    // empty when it cannot be read
//   if (!write_text_file("bank.json", text)) ...        // the old file is still there
//
// Any thread but the audio thread (they do file I/O).
#pragma once

#include <cstddef>
#include <string>

namespace korvel::vimble {

// The longest file read: far beyond any patch file, and short of what a runaway file or a
// device would make the reader hold.
inline constexpr size_t MAX_TEXT_FILE_BYTES = size_t{64} << 20;

// The bytes of the file, or an empty text when it cannot be read. Only a regular file (a
// symbolic link is followed) of at most MAX_TEXT_FILE_BYTES is read; anything else - a FIFO, a
// device, a folder, a larger file - is refused at once, without waiting for a writer. When
// refusal is given it says why in a few words; it stays empty for a file that does not exist.
std::string read_text_file(const std::string& path, std::string* refusal = nullptr);

// Writes text to a new file in the same folder and renames it over path, so that a crash, a full
// disk or any other failure on the way leaves the old file as it was. The new file keeps the old
// file's permissions (for a new file: those the process creates files with); a symbolic link is
// followed and its target replaced. True when path now holds text; on failure nothing is left
// behind. Never throws.
bool write_text_file(const std::string& path, const std::string& text) noexcept;
// The same; on failure why holds the reason as the system words it ("Permission denied").
bool write_text_file(const std::string& path, const std::string& text, std::string& why) noexcept;

}  // namespace korvel::vimble
