/*
 * Builds the message of each failure here, so a throw site supplies at most a path, an extension
 * or a text. The EInvalidGraphic factories return the exception by value and leave the throw to
 * the caller; the other kinds compose their text in the constructor.
 */
#include "codec/Exceptions.h"

namespace qsnap {

EInvalidGraphic EInvalidGraphic::unknownExtension(const std::string &extension)
{
    // The dot is added here, so `extension` comes without one: "xyz" is shown as ".xyz".
    return EInvalidGraphic("拡張子 ." + extension + " の画像形式は処理できません");
}

EInvalidGraphic EInvalidGraphic::invalidBitmap() { return EInvalidGraphic("ビットマップ イメージが不正です"); }

EInvalidGraphic EInvalidGraphic::invalidIcon() { return EInvalidGraphic("アイコン イメージが不正です"); }

EInvalidGraphic EInvalidGraphic::invalidMetafile() { return EInvalidGraphic("メタファイル イメージが不正です"); }

EInvalidGraphic EInvalidGraphic::metafileTooLarge() { return EInvalidGraphic("メタファイル イメージが大きすぎます"); }

EInvalidGraphic EInvalidGraphic::noBitmapForm() { return EInvalidGraphic("画像をビットマップにできません"); }

EFOpenError::EFOpenError(const std::string &path)
    : Exception("ファイル " + path + " は開けません") {}

EFCreateError::EFCreateError(const std::string &path)
    : Exception("ファイル " + path + " を作成できません") {}

EReadError::EReadError() : Exception("ストリームからの読み込みエラー") {}

EWriteError::EWriteError() : Exception("ストリームへの書き込みエラー") {}

EConvertError::EConvertError(const std::string &text)
    : Exception("'" + text + "' は整数ではありません") {}

EOutOfResources::EOutOfResources() : Exception("システム リソースが不足しています") {}

} // namespace qsnap
