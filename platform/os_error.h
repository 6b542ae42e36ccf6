#pragma once
// Error codes the layer leaves behind when it refuses an operation itself
// (a fault armed by a test, an argument the system would not take).
namespace platform::detail {

void SetIoError();
void SetNoSpaceError();
void SetInvalidArgumentError();

}  // namespace platform::detail
