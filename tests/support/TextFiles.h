// Whole files and lines of text, for the test suites.
#pragma once

#include <string>
#include <vector>

// The file's whole content; empty when it cannot be read.
std::string ReadText(const std::string& path);
// Writes `text` to `path`, replacing what was there.
void WriteText(const std::string& path, const std::string& text);
// The lines of `text`, each without its "\n".
std::vector<std::string> Lines(const std::string& text);
