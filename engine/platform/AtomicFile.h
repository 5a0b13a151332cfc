// WriteFileAtomically: replace a file so that readers see either the old or the new content.
//
// Writes a temporary file next to the target (same folder, so the rename cannot cross file
// systems), fsyncs it, renames it over the target and fsyncs the folder. On any failure the
// temporary file is removed and the old file is untouched. New files get mode 0600. The
// temporary file is named "<target>.tmp-XXXXXX" and locked (flock) while it is written.
//
// A process killed in the middle leaves its temporary file behind; the owner of the files
// removes those at start with RemoveStaleTemporaryFiles.
//
//   std::string error;
//   if (!Engine::WriteFileAtomically(path, bytes, error)) Engine::Log::Warning(error);
//   Engine::RemoveStaleTemporaryFiles(path);  // at start, before the first write
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace Engine {

bool WriteFileAtomically(const std::filesystem::path& file, std::string_view bytes, std::string& error);

// Temporary files younger than this are left alone: a writer may have just made one.
inline constexpr std::chrono::seconds StaleTemporaryFileAge{30};

// Removes the temporary files that interrupted writes of file left in its folder. Only names
// of the writer's own pattern for that target, regular files of this user, unchanged for
// minAge and held by no writer (the writer's lock is free) go. Returns how many were removed.
int RemoveStaleTemporaryFiles(const std::filesystem::path& file,
                              std::chrono::seconds minAge = StaleTemporaryFileAge);
// The same for every target in folder whose file name owns accepts.
int RemoveStaleTemporaryFiles(const std::filesystem::path& folder,
                              const std::function<bool(std::string_view target)>& owns,
                              std::chrono::seconds minAge = StaleTemporaryFileAge);

}  // namespace Engine
