#include "Exceptions.h"

namespace qsnap {

EFOpenError::EFOpenError(const std::string &path)
    : Exception("ファイル " + path + " は開けません") {}

EFCreateError::EFCreateError(const std::string &path)
    : Exception("ファイル " + path + " を作成できません") {}

EReadError::EReadError() : Exception("ストリームからの読み込みエラー") {}

EWriteError::EWriteError() : Exception("ストリームへの書き込みエラー") {}

EConvertError::EConvertError(const std::string &text)
    : Exception("'" + text + "' は整数ではありません") {}

EOutOfResources::EOutOfResources() : Exception("システム リソースが不足しています") {}

EClipboardError::EClipboardError() : Exception("クリップボードを開くことができません") {}

} // namespace qsnap
