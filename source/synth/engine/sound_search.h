// Where a sound that is not at its path is looked for: beside the state that named it, and in
// the folders the user lists.
//
//   for (const auto& folder : sound_search_folders("/projects/song"))
//     try_load(folder / file_name_of(L"/old/disk/loop.wav"));
//
// Runs on the loader's workers: it reads the environment and the user's config file.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace korvel::vimble {

// The folders to look in, in order, each once: the state's folder with its "samples" and
// "sounds" sub-folders (none for an empty state_folder), the folders of VIMBLE_SOUND_PATH
// (colon-separated), then those of "sound-path" in the user's config (an array of folder
// strings, or one string). Folders need not exist.
std::vector<std::filesystem::path> sound_search_folders(const std::filesystem::path& state_folder);

// The file name at the end of a path written on any system (after the last slash or
// backslash); the whole path when it has neither.
std::wstring file_name_of(const std::wstring& path);

}  // namespace korvel::vimble
