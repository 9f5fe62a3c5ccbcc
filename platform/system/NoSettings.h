#pragma once
// q_snap keeps no settings, but Qt's file dialog keeps its own in the user's
// QtProject.conf (the folders visited, the last one, its column widths), read by the
// next run. This sends every user setting of Qt's to a folder that cannot exist:
// nothing is read from the user's home, nothing written to it, and each run's dialogs
// start as a fresh one's do. Call before the first dialog.
namespace qsnap {

void keepNoSettings();

} // namespace qsnap
