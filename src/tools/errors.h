#pragma once

#include "common/error.h"

namespace mirdavel::tools {

// A tool that cannot be found, a run that ends with a non-zero status, a
// duration that is not usable, an empty boundary list.
class ToolFailure : public Error {
public:
    using Error::Error;
};

// The operating system refused to start a tool; the text carries the
// system's error code and description.
class StartFailure : public Error {
public:
    using Error::Error;
};

// A probe's output is not one JSON document, or its duration is no number.
class ParseError : public Error {
public:
    using Error::Error;
};

// A folder or file operation failed; the text is the system's own.
class FileSystemError : public Error {
public:
    using Error::Error;
};

} // namespace mirdavel::tools
