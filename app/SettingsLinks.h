#pragma once
// What the program wires to the platform settings window: a saved rules row goes to the home-page
// statistics; a saved settings row goes, in this order, to the home page, the terminal link's
// temperature switch, the pass-record page, the snapshot page and the visitor pass-record page.
namespace app {

void LinkSettingsPages();

}  // namespace app
