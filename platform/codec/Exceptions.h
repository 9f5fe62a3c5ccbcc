#pragma once
// The failures of reading and writing pictures and files. Each carries the text the
// user is shown, in UTF-8, and is raised at one place per kind. Plain C++ so the codec
// core can throw them; the desktop's and the clipboard's failures derive from
// Exception beside their own code.
#include <stdexcept>
#include <string>

namespace qsnap {

class Exception : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Content that fails its picture kind's test, or an unknown extension.
class EInvalidGraphic : public Exception {
public:
    // "拡張子 .%s の画像形式は処理できません"
    static EInvalidGraphic unknownExtension(const std::string &extension);
    static EInvalidGraphic invalidBitmap();
    static EInvalidGraphic invalidIcon();
    static EInvalidGraphic invalidMetafile();
    // A metafile whose shown size passes what any screen could show.
    static EInvalidGraphic metafileTooLarge();
    // A picture that cannot be drawn into a bitmap (for the clipboard).
    static EInvalidGraphic noBitmapForm();

private:
    using Exception::Exception;
};

// A file that cannot be opened for reading: "ファイル %s は開けません".
class EFOpenError : public Exception {
public:
    explicit EFOpenError(const std::string &path);
};

// A file that cannot be created for writing: "ファイル %s を作成できません".
class EFCreateError : public Exception {
public:
    explicit EFCreateError(const std::string &path);
};

// Input that ends before its headers are complete.
class EReadError : public Exception {
public:
    EReadError();
};

// Output that fails part-way.
class EWriteError : public Exception {
public:
    EWriteError();
};

// Text that is not a decimal integer: "'%s' は整数ではありません".
class EConvertError : public Exception {
public:
    explicit EConvertError(const std::string &text);
};

// No memory or graphic resources for an object of the asked size.
class EOutOfResources : public Exception {
public:
    EOutOfResources();
};

} // namespace qsnap
