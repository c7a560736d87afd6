#include "search.h"

#include <string_view>

const unsigned char *FIND_NAME(const unsigned char *P, size_t N, const unsigned char *NAME, size_t LEN)
{
    size_t AT = std::string_view((const char *)P, N).find(std::string_view((const char *)NAME, LEN));
    return AT == std::string_view::npos ? NULL : P + AT;
}
