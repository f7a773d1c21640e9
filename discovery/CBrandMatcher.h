// The brand filter of the search: a device is shown only when its brand text contains one of the
// configured brand strings, case-insensitively.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The brand list, each string kept with its folded form so a reply costs no folding of the list.
class CBrandMatcher {
public:
    explicit CBrandMatcher(std::vector<std::u16string> brands = {});

    // True when one of the brands occurs in the brand text; always false for an empty list.
    bool Matches(std::u16string_view brandText) const;
    const std::vector<std::u16string>& Brands() const { return m_brands; }

private:
    std::vector<std::u16string> m_brands;
    std::vector<std::u16string> m_folded;
};
