#pragma once

#include <cstddef>
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeinfo>

// The platform's error classes and a few string helpers that several modules share.
namespace sys {

// Base of every error the platform raises itself.
class Exception : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A value outside the range of its type.
class ERangeError : public Exception {
public:
    using Exception::Exception;
};

// An operation that the object's current state does not allow.
class EInvalidOperation : public Exception {
public:
    using Exception::Exception;
};

// A text that is not a value of the kind asked for (a list of densities); the message is
// one sentence for the user.
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// A stored resource (a form's layout) that cannot be found.
class EResNotFound : public Exception {
public:
    using Exception::Exception;
};

// Cuts `text` to at most `maxBytes` bytes without splitting a UTF-8 sequence.
std::string TruncateUtf8(std::string_view text, std::size_t maxBytes);

// The folder a path names a file in, by its text: "a/b" gives "a", "/b" gives "/", a name
// without a slash ".".
std::string FolderOf(std::string_view path);

// Removes leading and trailing blanks and control characters (bytes up to 0x20, and DEL).
std::string_view TrimBlanks(std::string_view text);

// What is known about an exception in flight: its class (demangled) and its message.
struct TExceptionInfo {
    std::string ClassName;
    std::string Message;
};

// Describes any exception, including one that does not derive from std::exception.
TExceptionInfo DescribeException(const std::exception_ptr& error);

// The readable (demangled) name of a type, from its mangled name.
std::string Demangle(const char* mangledName);

// A class's own name, without its namespaces: "TTestUnitAppl" for
// scalingTests::TTestUnitAppl, "ETestFailure" for "TestFramework::ETestFailure". The
// second form takes a readable (demangled) name, as failures record it.
std::string PlainClassName(const std::type_info& type);
std::string PlainClassName(std::string_view readableName);

} // namespace sys
