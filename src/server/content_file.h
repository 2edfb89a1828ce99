#pragma once
// The content file, "QF//content.xml": the world the server starts with. The file is parsed
// before the start-up summary; the summary then runs the element loaders one by one (each
// creates the records of one element name and gives the count of its kind). Entities made
// here belong to no script and live until ClearContent.
//
// The file has no enclosing element: every element is top-level, in any order; other names
// are ignored. A missing attribute reads as the empty text, numbers read as atoi/atof do.
//
// Thread: main during start-up and at exit, the game loop afterwards (reload_content,
// reload_scripts, the tick's script reload).  Lock: the world lock once the threads run.

#include <string>

constexpr const char* CONTENT_FILE_PATH = "QF//content.xml";
// A folder name longer than this is refused rather than cut (a cut name opens another folder).
constexpr size_t MAX_CONTENT_FOLDER_NAME = 63;
// Vehicles stop here (the vehicle table's size).
constexpr size_t MAX_CONTENT_VEHICLES = 2500;

// Parses the file. Missing: a warning in the server log, nothing kept. Unparsable: nothing
// kept, nothing said. Either way the loaders then create nothing.
void LoadContentFile(const char* path = CONTENT_FILE_PATH);
// The same for a text in memory (tests, the fuzz target); false when it does not parse.
bool LoadContentText(const std::string& text);
bool ContentLoaded();

// Each gives the live count of its kind; with no parsed document it creates nothing.
// Classes also hand out the weapon elements.
int LoadContentColours();
int LoadContentScripts();
int LoadContentSpawnScreens();
int LoadContentClasses();
int LoadContentVehicles();
int LoadContentObjects();
int LoadContentPickups();
// Runs at the end of LoadContentClasses; public for the tests.
void LoadContentClassWeapons();

// Discards the document, frees the car colours, unloads every script folder, frees the spawn
// classes and screens, the vehicles no script has taken over, the objects and the pickups. The
// clients are told of each vehicle, object and pickup that goes.
void ClearContent();
// The console's reload_content: ClearContent, the file parsed again, and the car colours read
// again (ClearContent freed them and nothing else would load them before a restart). The
// element loaders do not run: the world stays empty of content until reload_scripts.
void ReloadContent();
