#pragma once
// The user's last choice of the strong container for an encryption, kept per user in the
// registry: off until the user first chooses it.
namespace strong_choice {

bool Load();
// False when the choice could not be kept; the next dialog then shows it off again.
bool Save(bool strong);

}  // namespace strong_choice
