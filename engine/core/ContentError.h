// ContentError: a scene, prefab or asset file that does not say what the game expects.
// The message names the file, the JSON path inside it and what was expected there.
#pragma once

#include <stdexcept>
#include <string>

namespace Engine {

class ContentError : public std::runtime_error {
public:
    ContentError(std::string file, std::string jsonPath, std::string expected)
        : std::runtime_error(file + ": " + (jsonPath.empty() ? "/" : jsonPath) + ": " + expected),
          _file(std::move(file)),
          _jsonPath(std::move(jsonPath)),
          _expected(std::move(expected)) {}
    const std::string& File() const { return _file; }
    const std::string& JsonPath() const { return _jsonPath; }
    const std::string& Expected() const { return _expected; }

private:
    std::string _file, _jsonPath, _expected;
};

}  // namespace Engine
