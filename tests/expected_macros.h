// The start-up macro texts as map makers' hosts expect them, written out independently of the
// XP's own table so that a change to that table shows up as a test failure.
#pragma once

namespace expected {

constexpr char kCastle[] =
    "SYMICONMR\r\nSYMICONFLOAD Castle\r\nMENUDM @castle_nav.mnu\r\nCATALOG @Symbols\\Castles\\Castle 3D Walls.FSC\r\n";
constexpr char kTemple[] =
    "SYMICONMR\r\nSYMICONFLOAD Temple\r\nMENUDM @temple_nav.mnu\r\nCATALOG @Symbols\\Temples\\Floorplans.FSC\r\n";
constexpr char kCit[] =
    "SYMICONMR\r\nSYMICONFLOAD CIT\r\nMENUDM @cit_nav.mnu\r\nCATALOG @Symbols\\Cities\\CIT\\SMC Symbols.FSC\r\n";
constexpr char kWw2[] = "SYMICONMR\r\nSYMICONFLOAD WWII\r\nMENUDM @wwii_nav.mnu\r\nCATALOG @Symbols\\WWII\\WWII Icons.FSC\r\n";

}  // namespace expected
