/*
 * Turns an error number or a file system error code into the reason shown for a failed file
 * operation. japanese_reason holds fixed Japanese texts for common errno values; any other value
 * falls back to the system's strerror text followed by the number.
 */
#include "io/system_reason.h"

#include <cerrno>
#include <cstring>

namespace zef {

namespace {

const char* japanese_reason(int err) {
    switch (err) {
        case ENOENT: return "ファイルまたはフォルダが見つかりません";
        case EACCES:
        case EPERM: return "アクセスする権限がありません";
        case ENOSPC: return "ディスクの空き容量が足りません";
#ifdef EDQUOT
        case EDQUOT: return "ディスクの使用量の上限を超えています";
#endif
        case EROFS: return "読み取り専用のドライブです";
        case EISDIR: return "ファイルではなくフォルダです";
        case ENOTDIR: return "パスの途中にフォルダでないものがあります";
        case EEXIST: return "同じ名前のファイルがすでにあります";
        case EMFILE:
        case ENFILE: return "開いているファイルが多すぎます";
        case ENAMETOOLONG: return "ファイル名が長すぎます";
        case EBUSY:
        case ETXTBSY: return "ファイルがほかのプログラムで使用中です";
        case EIO: return "ディスクの読み書きでエラーが起きました";
        case EFBIG: return "ファイルが大きくなりすぎました";
        case ENOMEM: return "メモリが足りません";
        case ELOOP: return "シンボリックリンクが循環しています";
        case ENXIO:
        case ENODEV: return "装置がありません";
        case EXDEV: return "別のドライブへは移せません";
        // nullptr makes system_reason fall back to the system's text with the number.
        default: return nullptr;
    }
}

}  // namespace

std::string system_reason(int err) {
    if (err == 0) err = EIO;
    if (const char* text = japanese_reason(err)) return text;
    return std::string(std::strerror(err)) + "（エラー番号 " + std::to_string(err) + "）";
}

std::string system_reason(const std::error_code& ec) {
    // Maps a system-specific code to a generic errno condition where one exists, so both overloads
    // share one table.
    const std::error_condition condition = ec.default_error_condition();
    if (condition.category() == std::generic_category()) return system_reason(condition.value());
    // With no generic mapping, the code's own message and its own number are shown.
    return ec.message() + "（エラー番号 " + std::to_string(ec.value()) + "）";
}

}  // namespace zef
