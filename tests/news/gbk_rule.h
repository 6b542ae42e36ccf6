#pragma once
// The lead bytes of code page 936 (GBK), the rule the tests hand to the news text.
inline bool IsGbkLeadByte(unsigned char byte) { return byte >= 0x81 && byte <= 0xFE; }
inline bool NoLeadByte(unsigned char) { return false; }
