// WriteFileAtomically: replace a file so that readers see either the old or the new content.
//
// Writes a temporary file next to the target (same folder, so the rename cannot cross file
// systems), fsyncs it, renames it over the target and fsyncs the folder. On any failure the
// temporary file is removed and the old file is untouched. New files get mode 0600.
//
//   std::string error;
//   if (!Engine::WriteFileAtomically(path, bytes, error)) Engine::Log::Warning(error);
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace Engine {

bool WriteFileAtomically(const std::filesystem::path& file, std::string_view bytes, std::string& error);

}  // namespace Engine
