// Every text the library shows, in one place.
#pragma once

namespace xp::text {

inline constexpr char kSymbolCount[] = "Symbol Count: !01\nVaricolor Count: !02";
inline constexpr char kImageReportConfigError[] =
    "Image Report Error\nCould not load XML configuration file (@ImageReport.xml)\n";
inline constexpr char kModuleLoadError[] =
    "Image Report Error\nCould not load Addon configuration file \n";
inline constexpr char kReportLine[] = "!01\r\n";
inline constexpr char kWindowRefresh[] = "\n";
inline constexpr char kFormatValue[] = "!01";

// Refusals the library adds where going on would set a wrong value or damage the drawing.
inline constexpr char kExportNameTooLong[] =
    "ATLASEXPORTFILENAME\nThe export file name would be longer than 259 characters; no variable was set.";
inline constexpr char kScaleFactorRefused[] =
    "SCALEDRAWING\nThe scale factor must be a finite number other than 0; the drawing was not changed.";

}  // namespace xp::text
