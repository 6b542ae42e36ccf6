#pragma once
// The texts of strong-container jobs: result suffixes, status and messages.

const char SUFFIX_STRONG_ENCRYPTED[] = " -- 加密成功（强加密）";
const char SUFFIX_STRONG_HEAD_ENCRYPTED[] = " -- 加密成功（强加密，仅文件头）";
const char SUFFIX_STRONG_WHOLE_OF_LARGE[] = " -- 加密成功（强加密，整个文件）";
const char SUFFIX_STRONG_WRONG_PASSWORD[] = " --- 密码不对!";
const char SUFFIX_STRONG_DAMAGED[] = " -- 文件已损坏或被改动，未解密";
const char SUFFIX_STRONG_UNSUPPORTED[] = " -- 格式版本不支持，未解密";
const char SUFFIX_STRONG_KDF_MEMORY[] = " -- 内存不足，无法生成密钥";
// A strong file given no password: it has no default one.
const char SUFFIX_STRONG_NO_PASSWORD[] = " -- 强加密文件没有默认密码，未解密";
const char STATUS_MAKING_KEY[] = "正在生成密钥……";
// Libgcrypt's DLLs are not beside the program.
const char MSG_STRONG_DLL_MISSING[] = "强加密所需的 libgcrypt-20.dll 或 libgpg-error-0.dll 缺失，无法强加密或解密";
const char MSG_STRONG_NO_RANDOM[] = "系统随机数生成失败，已停止";
// Strong encryption given no password: it has no default one, and the batch seals nothing.
const char MSG_STRONG_PASSWORD_EMPTY[] = "强加密不能使用空密码（没有默认密码），已停止";
const char MSG_STRONG_TOO_MANY_WRONG[] = "三个不同密钥的文件密码不对，已停止";
