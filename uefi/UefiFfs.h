// The firmware-volume formats of the PI firmware the image is delivered in:
// the volume header with its block map, FFS2 file headers, the sections of
// a file and the opcodes of a dependency expression. Little-endian, packed
// as stored in flash.
#pragma once

#include "UefiFirmwareVolume.h"

inline constexpr EFI_GUID EFI_FIRMWARE_FILE_SYSTEM2_GUID = {
    0x8C8CE578, 0x8A3D, 0x4F1C, {0x99, 0x35, 0x89, 0x61, 0x85, 0xC3, 0x2D, 0xD3}};

#define EFI_FVH_SIGNATURE 0x4856465Fu // "_FVH"
#define EFI_FVH_REVISION ((UINT8)0x02)

// Volume attributes (EFI_FVB_ATTRIBUTES_2).
#define EFI_FVB2_READ_DISABLED_CAP 0x00000001u
#define EFI_FVB2_READ_ENABLED_CAP 0x00000002u
#define EFI_FVB2_READ_STATUS 0x00000004u
#define EFI_FVB2_MEMORY_MAPPED 0x00000400u
#define EFI_FVB2_ERASE_POLARITY 0x00000800u
#define EFI_FVB2_ALIGNMENT 0x001F0000u
#define EFI_FVB2_ALIGNMENT_8 0x00030000u

struct EFI_FV_BLOCK_MAP_ENTRY {
  UINT32 NumBlocks;
  UINT32 Length;
};

struct EFI_FIRMWARE_VOLUME_HEADER {
  UINT8 ZeroVector[16];
  EFI_GUID FileSystemGuid;
  UINT64 FvLength;
  UINT32 Signature;
  UINT32 Attributes;
  UINT16 HeaderLength;
  UINT16 Checksum;
  UINT16 ExtHeaderOffset;
  UINT8 Reserved[1];
  UINT8 Revision;
  // The block map follows, ended by an entry of zeros.
};
static_assert (sizeof (EFI_FIRMWARE_VOLUME_HEADER) == 56, "");
static_assert (__builtin_offsetof(EFI_FIRMWARE_VOLUME_HEADER, FvLength) == 32, "");
static_assert (__builtin_offsetof(EFI_FIRMWARE_VOLUME_HEADER, Checksum) == 50, "");

typedef UINT8 EFI_FV_FILETYPE;
#define EFI_FV_FILETYPE_FREEFORM ((EFI_FV_FILETYPE)0x02)
#define EFI_FV_FILETYPE_DRIVER ((EFI_FV_FILETYPE)0x07)

typedef UINT8 EFI_FFS_FILE_ATTRIBUTES;
#define FFS_ATTRIB_LARGE_FILE ((EFI_FFS_FILE_ATTRIBUTES)0x01)
#define FFS_ATTRIB_CHECKSUM ((EFI_FFS_FILE_ATTRIBUTES)0x40)

// File states, each set by clearing its bit in erased (all ones) flash: the
// volume's erase polarity inverts them as stored.
typedef UINT8 EFI_FFS_FILE_STATE;
#define EFI_FILE_HEADER_CONSTRUCTION ((EFI_FFS_FILE_STATE)0x01)
#define EFI_FILE_HEADER_VALID ((EFI_FFS_FILE_STATE)0x02)
#define EFI_FILE_DATA_VALID ((EFI_FFS_FILE_STATE)0x04)

// File checksum of a file whose attributes do not ask for a data checksum.
#define FFS_FIXED_CHECKSUM ((UINT8)0xAA)

// Files start 8-byte aligned from the volume's start.
#define EFI_FFS_FILE_ALIGNMENT 8u
// Largest file or section a 24-bit size field can describe.
#define EFI_FFS_MAX_SIZE 0x00FFFFFFu

struct EFI_FFS_FILE_HEADER {
  EFI_GUID Name;
  UINT8 HeaderChecksum;
  UINT8 FileChecksum;
  EFI_FV_FILETYPE Type;
  EFI_FFS_FILE_ATTRIBUTES Attributes;
  UINT8 Size[3];
  EFI_FFS_FILE_STATE State;
};
static_assert (sizeof (EFI_FFS_FILE_HEADER) == 24, "");

// Sections start 4-byte aligned from the file's start.
#define EFI_SECTION_ALIGNMENT 4u

struct EFI_COMMON_SECTION_HEADER {
  UINT8 Size[3];
  EFI_SECTION_TYPE Type;
};
static_assert (sizeof (EFI_COMMON_SECTION_HEADER) == 4, "");

// Opcodes of a dependency expression, evaluated as a stack machine.
#define EFI_DEP_PUSH ((UINT8)0x02)
#define EFI_DEP_AND ((UINT8)0x03)
#define EFI_DEP_END ((UINT8)0x08)
