#pragma once
// The texts the jobs produce: result suffixes, messages and closing texts.
// Kept in one place so the window and the command-line tool never repeat them.

// Result line suffixes.
const char SUFFIX_ALREADY_ENCRYPTED[] = " -- 已经加密";
const char SUFFIX_EMPTY_FILE[] = " -- 空文件";
const char SUFFIX_ENCRYPTED[] = " -- 加密成功";
const char SUFFIX_ENCRYPT_FAILED[] = " -- 加密失败";
const char SUFFIX_NOT_ENCRYPTED[] = " -- 未加密";
const char SUFFIX_HEAD_WRONG_PASSWORD[] = " -- 密码不对!";
const char SUFFIX_CONTAINER_WRONG_PASSWORD[] = " --- 密码不对!";
const char SUFFIX_DECRYPTED[] = " -- 解密成功!";
const char SUFFIX_HEAD_DECRYPT_FAILED[] = " -- 解密失败!";
const char SUFFIX_RESULT_TEXT[] = " -- ";
// The file cannot be written in place (read-only, or held open by another program).
const char SUFFIX_NOT_WRITABLE[] = " -- 文件只读或被占用，无法写入";
// What a walk meets that is no file of its own to rewrite; it is left as it is.
const char SUFFIX_LINK[] = " -- 是链接，未处理";
// The name held another file, or a link, by the time the job opened it.
const char SUFFIX_REPLACED_MEANWHILE[] = " -- 文件在处理前被替换，未处理";
const char SUFFIX_HARD_LINKED[] = " -- 有多个硬链接，未处理";
const char SUFFIX_NOT_REGULAR[] = " -- 不是普通文件，未处理";
const char SUFFIX_FOLDER_UNREADABLE[] = " -- 无法读取目录";
// A rewrite that could not give the new file what the file had; the file is left as it is.
const char SUFFIX_OWNER_NOT_KEPT[] = " -- 无法保留文件的所有者，未处理";
const char SUFFIX_GROUP_NOT_KEPT[] = " -- 无法保留文件的所属组，未处理";
const char SUFFIX_ACCESS_LIST_NOT_KEPT[] = " -- 无法保留文件的访问控制列表，未处理";
const char SUFFIX_ATTRIBUTES_NOT_KEPT[] = " -- 无法保留文件的扩展属性，未处理";
// A plain file of whole chunks whose last 16 bytes are all 0x10: once sealed it could not be
// told from a padded one.
const char SUFFIX_ENDS_LIKE_PADDING[] = " -- 加密失败，文件末尾的 16 个字节都是 0x10，解密时无法与填充区分";
// A head record an interrupted job left that cannot be put back now; it is kept. What
// follows its place says why, and what the user can do.
const char SUFFIX_JOURNAL_KEPT[] = " -- 上次中断的文件头无法恢复，记录保留在 ";
// The file is there but was changed after the interruption, or cannot be written now.
const char JOURNAL_FILE_WAITS_ADVICE[] = "；文件在中断后有改动或无法写入，核对文件后删除此记录，文件才会再处理";
// The file is gone or another file is in its place, or the record is a copy (a backup put back).
const char JOURNAL_SET_ASIDE_ADVICE[] = "；记录与现在的文件不符，已不再使用，核对后可删除";
// The record is not this user's alone, or could not be read.
const char JOURNAL_UNTRUSTED_ADVICE[] = "；记录不可信或无法读取，未使用";
// The record is not whole (damaged, or of an older version): never used.
const char SUFFIX_JOURNAL_DAMAGED[] = " -- 上次中断留下的文件头记录已损坏，未使用；请核对上次中断时处理的大文件，之后可删除此记录";
// A file whose interrupted head may not be put back yet (or the record could not be looked for).
const char SUFFIX_WAITS_FOR_JOURNAL[] = " -- 文件头记录未恢复，未处理";
// The lock that keeps two copies of the program apart could not be taken.
const char SUFFIX_NOT_LOCKED[] = " -- 无法取得工作目录的锁，未处理";
// What follows it: the folder or lock file in the way, then why.
const char LOCK_REASON_SEPARATOR[] = "：";
const char LOCK_FOLDER_NOT_ABSOLUTE[] = " 不是绝对路径";
const char LOCK_FOLDER_CANNOT_MAKE[] = " 无法创建或设为仅本用户可用：";
const char LOCK_FOLDER_NOT_A_FOLDER[] = " 不是目录（可能是链接）";
const char LOCK_FOLDER_OTHER_OWNER[] = " 属于其他用户";
const char LOCK_FOLDER_OTHERS_MAY_WRITE[] = " 可被其他用户写入，工作目录可能被移走";
const char LOCK_FOLDER_UNREADABLE[] = " 无法读取：";
const char LOCK_FILE_FAILED[] = " 无法锁定：";
const char LOCK_FILE_KEEPS_BEING_REPLACED[] = " 一再被删除或替换";
// The lock file was removed or replaced while this copy held it: another copy may be at work.
const char SUFFIX_LOCK_LOST[] = " -- 工作目录的锁文件在处理中被删除或替换，未处理";
const char MSG_LOCK_LOST[] = "工作目录的锁文件在处理中被删除或替换，文件未处理。请不要删除或移动 ";
// The result text of a seal or unseal that succeeded, trailing blanks included.
const char SEAL_TEXT_ENCRYPTED[] = "加密成功!        ";
const char SEAL_TEXT_DECRYPTED[] = "解密成功!        ";

const char FOLDER_LINE_PREFIX[] = "-----目录： ";
const char STATUS_COUNT_PREFIX[] = "正在加密：";
// Another copy of the program holds the lock of the private folder.
const char STATUS_WAITING_FOR_OTHER_COPY[] = "正在等待另一个大文件加密程序……";
const char CLOSING_TEXT_ENCRYPT[] = "加密完成";
const char CLOSING_TEXT_DECRYPT[] = "解密完成";
// The closing text of a batch the user stopped between two files.
const char CLOSING_TEXT_STOPPED[] = "已停止";

// Messages.
const char MSG_TEMP_CREATE_FAILED[] = "创建临时文件失败！";
const char MSG_TEMP_WRITE_FAILED[] = "临时文件写入失败！";
const char MSG_HEAD_TOO_LARGE[] = "无法加密，请联系开发商!";
const char MSG_SAVE_SUCCESS_LOG_FAILED[] = "保存成功日志错误！";
const char MSG_SAVE_FAILURE_LOG_FAILED[] = "保存失败日志错误！";

// Checks of an entered password.
const char MSG_PASSWORD_MISMATCH[] = "密码不一致，请重新输入";
const char MSG_PASSWORD_EMPTY[] = "密码不能为空！";
const char MSG_PASSWORD_NO_CODE_PAGE_FORM[] = "密码含有不支持的字符，请重新输入";
const char PROMPT_PASSWORD[] = "请输入密码：";
const char PROMPT_PASSWORD_AGAIN[] = "请重输密码：";

// The kinds of the program's own names (platform::NewOwnName) in the private folder: copies
// of a head, and the journals of head writes. Beside them lies the lock.
const char HEAD_COPY_KIND[] = "head";
const char JOURNAL_KIND[] = "journal";
// The record of a temporary file the engine made beside a file (jobs/temp_files.h).
const char TEMP_RECORD_KIND[] = "made";
// A journal being written (a leftover: its head write never began), and one set aside for good.
const char JOURNAL_PART_KIND[] = "journal-new";
const char JOURNAL_SET_ASIDE_KIND[] = "journal-kept";
const char LOCK_NAME[] = "ostrilan.lock";
// The journal head jobs reuse, beside the lock (a job finding it still pending writes one of
// JOURNAL_KIND instead).
const char REUSED_JOURNAL_NAME[] = "ostrilan.journal";
