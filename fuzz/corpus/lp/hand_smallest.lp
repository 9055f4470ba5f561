Minimize
End
