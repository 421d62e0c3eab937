/*
 * Ties a new directory's life to an object's: mkdtemp fills in the X's of `pattern` in place, and
 * the result becomes the path.
 */
#include "TemporaryDirectory.h"

#include <stdlib.h>

#include <cerrno>
#include <system_error>

TemporaryDirectory::TemporaryDirectory()
{
    const char* root = std::getenv("TMPDIR");
    std::string pattern = std::string(root && *root ? root : "/tmp") + "/korvel-test-XXXXXX";
    if (!mkdtemp(pattern.data()))
        throw std::system_error(errno, std::generic_category(), "cannot make a directory like " + pattern);
    path_ = pattern;
}

TemporaryDirectory::~TemporaryDirectory()
{
    // With an error_code, a failed removal does not throw out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}
