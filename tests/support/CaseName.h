#pragma once
// Names of parameterised cases that read well and stay the same from build to build: the case's
// index, then a text that tells the case (its name, or the input it is about) with every
// character other than a letter or a digit written as '_'. The index keeps names unique where
// two cases' texts read alike. Use as the 4th argument of INSTANTIATE_TEST_SUITE_P:
//   [](const auto& c) { return CaseName(c.index, c.param.name); }

#include <QString>
#include <cstddef>
#include <string>
#include <string_view>

inline std::string CaseName(size_t index, std::string_view text) {
    std::string name = std::to_string(index);
    if (!text.empty())
        name += '_';
    for (const char c : text.substr(0, 40)) {
        const bool plain =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        name += plain ? c : '_';
    }
    return name;
}
inline std::string CaseName(size_t index, const QString& text) {
    return CaseName(index, std::string_view(text.toStdString()));
}
inline std::string CaseName(size_t index, const std::string& text) {
    return CaseName(index, std::string_view(text));
}
inline std::string CaseName(size_t index, const char* text) {
    return CaseName(index, std::string_view(text ? text : ""));
}
inline std::string CaseName(size_t index, const char16_t* text) {
    return CaseName(index, QString::fromUtf16(text));
}
