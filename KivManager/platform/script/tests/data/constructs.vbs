' Every statement of the language, once
Option Explicit
Public gCount, gTable(3)
Private gName
Dim a, b(2, 3), c()
Const kLimit = 10, kName = "x""y", kNeg = -&H10
Private Const kHidden = 1.5E+3

Sub Count(ByVal n, ByRef total, other)
    Dim i
    For i = 1 To n Step 2
        If i > 5 Then Exit For
        total = total + i
    Next
    For Each other In gTable
        gCount = gCount + 1
    Next
    Exit Sub
End Sub

Function Twice(x)
    Twice = x * 2
    If x < 0 Then Exit Function
End Function

ReDim c(4)
ReDim Preserve c(5), b(1, 1)
Erase c
a = 1: b(0, 1) = a + 2 * 3 ^ 2 - -1
Set gName = Nothing
Call Count(3, a, Empty)
Count 3, a, Null
Count (a), (a) + 1, True
a = Twice((a)) \ 2 Mod 3 & "z"
If a = 1 Then a = 2 Else a = 3: b(0, 0) = 4
If a Then
    a = 1
ElseIf Not a Or b Xor c And a Eqv b Imp c Then
    a = 2
Else
    a = 3
End If
Select Case a
    Case 1, 2 To 4, Is >= 10
        a = 0
    Case Else
        a = -1
End Select
Do While a < 3: a = a + 1: Loop
Do Until a >= 6
    a = a + 1
    If a = 5 Then Exit Do
Loop
Do
    a = a - 1
Loop While a > 0
Do
    a = a + 1
Loop Until a = 2
While a > 0
    a = a - 1
Wend
With UI.Button(1)
    .Caption = "Go"
    .Move .Left + 10, 0
End With
On Error Resume Next
TM.RtfProgress.SelText = "Line" _
    & " continued"
On Error GoTo 0
Rem a remark
a = b Is Nothing: Rem another
