/*
 * Gives each text an access key ("&" before a letter) so that no two texts share a key letter,
 * ignoring case. The texts first lose their own "&" marks. They are then handled in order of how
 * few distinct letters each has, so the texts with the least choice pick first. Each takes its
 * first free letter, preferring letters that begin a word. A text left with no free letter is
 * returned with its "&" characters doubled and no key.
 */
#include "app/access_keys.h"

#include <QSet>

#include <algorithm>
#include <numeric>
#include <vector>

namespace nx::app {

namespace {

// The text as shown: single "&" gone, "&&" a plain "&".
QString shown(const QString& text)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // An "&" at the very end has nothing after it, so it is kept as it is.
        if (text[i] == QLatin1Char('&') && i + 1 < text.size())
            ++i;
        out += text[i];
    }
    return out;
}

// Places of the letters that may carry the key, first letters of words first.
std::vector<qsizetype> candidates(const QString& text)
{
    std::vector<qsizetype> starts;
    std::vector<qsizetype> others;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!text[i].isLetter())
            continue;
        (i == 0 || !text[i - 1].isLetter() ? starts : others).push_back(i);
    }
    starts.insert(starts.end(), others.begin(), others.end());
    return starts;
}

QString escaped(const QString& text)
{
    QString out = text;
    return out.replace(QLatin1Char('&'), QLatin1String("&&"));
}

}  // namespace

QStringList withAccessKeys(const QStringList& texts)
{
    QStringList plain;
    for (const QString& text : texts)
        plain << shown(text);
    std::vector<qsizetype> order(std::size_t(plain.size()));
    std::iota(order.begin(), order.end(), 0);
    const auto letters = [&](qsizetype i) {
        QSet<QChar> set;
        for (QChar c : plain[i])
            if (c.isLetter())
                set.insert(c.toLower());
        return set.size();
    };
    // stable_sort keeps texts with equal letter counts in their given order.
    std::stable_sort(order.begin(), order.end(),
                     [&](qsizetype a, qsizetype b) { return letters(a) < letters(b); });

    QSet<QChar> taken;
    QStringList out;
    for (const QString& text : plain)
        out << escaped(text);
    for (qsizetype i : order) {
        for (qsizetype at : candidates(plain[i])) {
            const QChar key = plain[i][at].toLower();
            if (taken.contains(key))
                continue;
            taken.insert(key);
            out[i] = escaped(plain[i].left(at)) + QLatin1Char('&') + escaped(plain[i].mid(at));
            break;
        }
    }
    return out;
}

}  // namespace nx::app
