/*
 * Spells one kilobyte figure in ever larger units, stopping once it is below 10000.
 */
#include "core/unitfigure.h"

QStringList kilobyteSpellings(quint64 kilobytes, FigureRounding rounding)
{
    static const char *const units[] = {" KB", " MB", " GB", " TB", " PB", " EB"};
    QStringList spellings;
    quint64 figure = kilobytes;
    for (const char *unit : units) {
        spellings << QString::number(figure) + QLatin1String(unit);
        if (figure < 10000)
            break;
        const bool rest = figure % 1024 != 0;
        // Rounding up at each step equals rounding up once: 10241 KB gives 11 MB.
        figure = figure / 1024 + (rounding == FigureRounding::Up && rest ? 1 : 0);
    }
    return spellings;
}
