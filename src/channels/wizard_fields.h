#pragma once
#include <cstdint>
#include <string>

namespace tessarin {

// The channel wizard's fields as the user typed and selected them; the wizard window maps its
// controls onto this record and back. Texts are kept exactly as typed. Positions are list
// positions, -1 when nothing is selected.
struct WizardFields {
    std::string channelName;   // ChannelName_Edit
    std::string groupName;     // GroupNamesCombo
    std::string readInterval;  // ReadInterval_Edit, seconds; '.' and ',' both read
    std::string responseTime;  // ResponseTime_Edit, ms
    std::string timeOut;       // TimeOut_Edit, ms
    int commType = 0;          // RadioGroup1: 0 "Serial", 1 "TCP/IP"
    std::string comPort;       // COMPort_ComboBox text: serial port name
    std::string node;          // ComboBox1: Ethernet node as a.b.c.d:p
    std::string slaveId;       // SlaveID_Edit
    int function = -1;   // Function_Edit: 0 read coils, 1 holding, 2 input registers, 3 inputs
    std::string offset;  // Offset_Edit
    int ioType = -1;     // IOType_ComboBox's I/O type: 0 S16 ... 4 F32, 6 S64, 7 U64, 8 F64
    int wordOrder = 0;   // WordOrder_ComboBox: 0 "ABCD", 1 "CDAB", 2 "BADC", 3 "DCBA"
    // ScaleFactor_Edit and ScaleOffset_Edit, '.' or ','; empty is the factor 1
    // and the offset 0, so an unscaled channel's file holds neither key.
    std::string scaleFactor;
    std::string scaleOffset;
    std::string directory;  // DirectoryListBox1: the log directory
    // Swatches, 0x00BBGGRR; the values a new channel starts with.
    uint32_t channelColour = 0x0000FF;     // ShapeChannel, clRed
    uint32_t backgroundColour = 0x000000;  // ShapeBackground, clBlack
    uint32_t gridColour = 0x008000;        // ShapeGrid, clGreen
    uint32_t axisColour = 0x00FFFF;        // ShapeAxis, clYellow
    int valueFormat = -1;                  // ComboValueFormat: 0 "0" ... 6 "0.000000"
    std::string newFileInterval;           // EditFileInterval, minutes
    std::string newFolderInterval;         // EditFolderInterval, hours
    std::string title;                     // EditTitleName

    bool operator==(const WizardFields&) const = default;
};

// The function list's entries: positions 0 to 3, each with the function code it reads.
constexpr int kFunctionPositions = 4;
constexpr uint8_t kFunctionCodes[kFunctionPositions] = {1, 3, 4, 2};
constexpr bool IsFunctionPosition(int position) {
    return position >= 0 && position < kFunctionPositions;
}
// The list position of a function code; a code outside the list shows as holding registers.
constexpr int FunctionPositionOf(int functionCode) {
    for (int i = 0; i < kFunctionPositions; ++i)
        if (kFunctionCodes[i] == functionCode) return i;
    return 1;
}

// The I/O type list's entries in list order. Its positions stop matching the stored numbers
// after F32: number 5 is the register write, which has no entry.
constexpr int kIoTypeEntries = 8;
constexpr int kIoTypeList[kIoTypeEntries] = {0, 1, 2, 3, 4, 6, 7, 8};
// The I/O type at a list position, and back; -1 for none.
constexpr int IoTypeAtPosition(int position) {
    return position >= 0 && position < kIoTypeEntries ? kIoTypeList[position] : -1;
}
constexpr int PositionOfIoType(int ioType) {
    for (int i = 0; i < kIoTypeEntries; ++i)
        if (kIoTypeList[i] == ioType) return i;
    return -1;
}
constexpr bool IsChannelIoType(int ioType) {
    return PositionOfIoType(ioType) >= 0;
}

}  // namespace tessarin
