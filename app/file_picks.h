// The two file pickers of the main form: the open picker of a channel's
// source and the save picker of the destination, what each starts from
// (the folders and the filter last used, kept in the profile) and what the
// profile remembers of a choice.
#pragma once

#include "app/file_dialogs.h"
#include "platform/profile.h"

#include <string>

// The source picker: "Select a File" on the audio filters, the filter and
// the folder ("WAVEFILELOCATION") of the last source chosen.
FileDialogRequest SourceFileRequest(const Profile& profile);

// A source was chosen: "WAVEFILELOCATION" := its folder (with the trailing
// separator) and "LASTFILTERINDEX" := the filter it was chosen with.
void RememberSourcePick(Profile& profile, const FileDialogResult& choice);

// The destination picker, started from the destination field's text: the
// stream-type filter of its extension ("dts", "cpt", any other: the WAV
// filter), its path without the file name's extension, and the folder of the
// last destination ("AC3FILELOCATION"). It does not ask before replacing a
// file: the encode does.
FileDialogRequest DestinationFileRequest(const Profile& profile, const std::string& destinationField);

// The destination a choice names: a file name typed without an extension
// gets the extension of the filter it was chosen with.
std::string ChosenDestination(const FileDialogResult& choice);

// A destination was chosen: "AC3FILELOCATION" := its folder, "WAVEFILE7"
// := the path, "PAD ZEROS" := 0 for a compact stream, else 1.
void RememberDestinationPick(Profile& profile, const std::string& path);

// True when the destination is a compact (unpadded) stream: its last three
// characters are "cpt" in any letter case.
bool IsCompactDestination(const std::string& path);
