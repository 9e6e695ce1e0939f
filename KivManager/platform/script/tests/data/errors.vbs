' Error handling and host objects
Sub ScriptMain()
    On Error Resume Next
    Err.Raise 1000, "Here", "Raised"
    If Err.Number <> 0 Then
        TM.RunErrDesc = Err.Description & " (" & CStr(Err.Number) & ")"
        Err.Clear
    End If
    Dim v
    v = UI.Button(2).Caption
    TM.RunErrCode = TM.RunCodeDone
End Sub
