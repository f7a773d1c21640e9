/*
 * Compares brand texts by folding both sides with FoldCase, the configured list once at
 * construction and each device's text per call.
 */
#include "discovery/CBrandMatcher.h"

#include "discovery/brand_filter.h"

CBrandMatcher::CBrandMatcher(std::vector<std::u16string> brands) : m_brands(std::move(brands)) {
    m_folded.reserve(m_brands.size());
    for (const auto& b : m_brands)
        m_folded.push_back(FoldCase(b));
}

bool CBrandMatcher::Matches(std::u16string_view brandText) const {
    if (m_folded.empty())
        return false;
    const std::u16string text = FoldCase(brandText);
    // An empty brand is skipped, since find would report it at position 0 of any text.
    for (const auto& brand : m_folded)
        if (!brand.empty() && text.find(brand) != std::u16string::npos)
            return true;
    return false;
}
