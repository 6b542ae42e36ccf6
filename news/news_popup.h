#pragma once
// The news popup at the corner of the screen.
class CNewsPopup {
public:
    CNewsPopup() = default;
    CNewsPopup(const CNewsPopup&) = delete;
    CNewsPopup& operator=(const CNewsPopup&) = delete;
};
