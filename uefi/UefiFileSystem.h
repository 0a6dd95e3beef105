// The simple file system and file protocols, as far as reading whole files
// from the drive an application was started from.
#pragma once

#include "UefiBase.h"

// Declares the call tables through which a whole file is read: OpenVolume yields the root
// directory, Open on the root yields a handle for the file, GetInfo tells its size, Read fills a
// buffer and Close releases the handle. The calls take the table they were reached through as
// This. Services without a prototype stay as plain pointers so that the typed ones keep their
// slots.
inline constexpr EFI_GUID EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID = {
    0x964E5B22, 0x6459, 0x11D2, {0x8E, 0x39, 0x00, 0xA0, 0xC9, 0x69, 0x72, 0x3B}};
inline constexpr EFI_GUID EFI_FILE_INFO_ID = {
    0x09576E92, 0x6D3F, 0x11D2, {0x8E, 0x39, 0x00, 0xA0, 0xC9, 0x69, 0x72, 0x3B}};

#define EFI_FILE_MODE_READ 0x0000000000000001ull

struct EFI_FILE_PROTOCOL;
typedef EFI_STATUS (EFIAPI *EFI_FILE_OPEN) (EFI_FILE_PROTOCOL *This, EFI_FILE_PROTOCOL **NewHandle,
                                            const CHAR16 *FileName, UINT64 OpenMode,
                                            UINT64 Attributes);
typedef EFI_STATUS (EFIAPI *EFI_FILE_CLOSE) (EFI_FILE_PROTOCOL *This);
// BufferSize goes in as the room in Buffer and comes back as the bytes read; zero means the end of
// the file.
typedef EFI_STATUS (EFIAPI *EFI_FILE_READ) (EFI_FILE_PROTOCOL *This, UINTN *BufferSize,
                                            VOID *Buffer);
typedef EFI_STATUS (EFIAPI *EFI_FILE_GET_INFO) (EFI_FILE_PROTOCOL *This,
                                                const EFI_GUID *InformationType, UINTN *BufferSize,
                                                VOID *Buffer);

struct EFI_FILE_PROTOCOL {
  UINT64 Revision;
  EFI_FILE_OPEN Open;
  EFI_FILE_CLOSE Close;
  VOID *Delete;
  EFI_FILE_READ Read;
  VOID *Write;
  VOID *GetPosition;
  VOID *SetPosition;
  EFI_FILE_GET_INFO GetInfo;
  VOID *SetInfo;
  VOID *Flush;
};

struct EFI_SIMPLE_FILE_SYSTEM_PROTOCOL;
typedef EFI_STATUS (EFIAPI *EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_OPEN_VOLUME) (
    EFI_SIMPLE_FILE_SYSTEM_PROTOCOL *This, EFI_FILE_PROTOCOL **Root);

struct EFI_SIMPLE_FILE_SYSTEM_PROTOCOL {
  UINT64 Revision;
  EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_OPEN_VOLUME OpenVolume;
};

// The head of EFI_FILE_INFO; the times, attributes and name follow.
struct EFI_FILE_INFO_HEAD {
  // Size counts the whole record with its name, while FileSize counts the bytes of the file's
  // contents.
  UINT64 Size;
  UINT64 FileSize;
  UINT64 PhysicalSize;
};
