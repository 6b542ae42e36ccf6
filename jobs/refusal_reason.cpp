/*
 * Maps the engine codes for metadata that could not be kept, hard links and an ambiguous length to
 * line suffixes; a caller must test for null before appending the result.
 */
#include "jobs/refusal_reason.h"

#include "crypto/file_cipher.h"
#include "jobs/job_texts.h"

const char* RefusalReason(int code) {
    switch (code) {
    case FC_OWNER_NOT_KEPT:
        return SUFFIX_OWNER_NOT_KEPT;
    case FC_GROUP_NOT_KEPT:
        return SUFFIX_GROUP_NOT_KEPT;
    case FC_ACCESS_LIST_NOT_KEPT:
        return SUFFIX_ACCESS_LIST_NOT_KEPT;
    case FC_ATTRIBUTES_NOT_KEPT:
        return SUFFIX_ATTRIBUTES_NOT_KEPT;
    case FC_HARD_LINKED:
        return SUFFIX_HARD_LINKED;
    case FC_AMBIGUOUS_LENGTH:
        return SUFFIX_ENDS_LIKE_PADDING;
    default:
        return nullptr;
    }
}
