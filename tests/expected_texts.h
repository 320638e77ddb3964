// The texts the XP shows and writes as map makers' hosts expect them, written out independently
// of the XP's own tables so that a change to those tables shows up as a test failure.
#pragma once

namespace expected {

// The start-up macros.
constexpr char kCastle[] =
    "SYMICONMR\r\nSYMICONFLOAD Castle\r\nMENUDM @castle_nav.mnu\r\nCATALOG @Symbols\\Castles\\Castle 3D Walls.FSC\r\n";
constexpr char kTemple[] =
    "SYMICONMR\r\nSYMICONFLOAD Temple\r\nMENUDM @temple_nav.mnu\r\nCATALOG @Symbols\\Temples\\Floorplans.FSC\r\n";
constexpr char kCit[] =
    "SYMICONMR\r\nSYMICONFLOAD CIT\r\nMENUDM @cit_nav.mnu\r\nCATALOG @Symbols\\Cities\\CIT\\SMC Symbols.FSC\r\n";
constexpr char kWw2[] = "SYMICONMR\r\nSYMICONFLOAD WWII\r\nMENUDM @wwii_nav.mnu\r\nCATALOG @Symbols\\WWII\\WWII Icons.FSC\r\n";

// The image report's configuration (ImageReport.xml) is missing or cannot be read.
constexpr char kConfigError[] = "Image Report Error\nCould not load XML configuration file (@ImageReport.xml)\n";
// A module description file cannot be read.
constexpr char kModuleLoadError[] = "Image Report Error\nCould not load Addon configuration file \n";

}  // namespace expected
