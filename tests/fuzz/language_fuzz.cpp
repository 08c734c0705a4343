// libFuzzer target: arbitrary bytes as a language file. A file that is not a language file
// must be an nx::Exception, never a crash; one that reads has the header the language list
// relies on: a two-letter code and a flag picture that is a bare name beside the file.

#include "base/exception.h"
#include "lang/language_file.h"

#include <QRegularExpression>

#include <cstddef>
#include <cstdint>

namespace {

void require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        const nx::lang::LanguageFile file = nx::lang::parseLanguageFile(bytes);
        static const QRegularExpression code(QStringLiteral("^[a-z]{2}$"));
        require(code.match(file.code).hasMatch());
        require(!file.name.trimmed().isEmpty());
        require(file.flagFile.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive));
        require(!file.flagFile.contains(u'/') && !file.flagFile.contains(u'\\') &&
                !file.flagFile.startsWith(u'.'));
        for (const auto& [context, texts] : file.texts.asKeyValueRange())
            for (const auto& [source, translation] : texts.asKeyValueRange())
                require(!source.isEmpty() && !translation.isEmpty() &&
                        file.find(context, source) == translation);
    } catch (const nx::Exception&) {
    }
    return 0;
}
